'use strict';

// Logs in and goes back where the visitor came from: only a path on this console, so a
// link cannot send a fresh login elsewhere.
(function () {
  function next() {
    const wanted = new URLSearchParams(window.location.search).get('next') || '/';
    return /^\/(?![/\\])/.test(wanted) ? wanted : '/';
  }

  const form = document.getElementById('login');
  const error = document.getElementById('error');
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    error.hidden = true;
    const body = JSON.stringify({
      user: document.getElementById('user').value,
      password: document.getElementById('password').value,
    });
    let answer;
    try {
      answer = await fetch('/api/v1/login', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
      });
    } catch (e) {
      answer = null;
    }
    if (answer && answer.ok) {
      window.location.assign(next());
      return;
    }
    let text = 'zavd cannot be reached';
    if (answer) {
      const reply = await answer.json().catch(() => ({}));
      text = reply.error || ('refused (' + answer.status + ')');
    }
    error.textContent = text;
    error.hidden = false;
  });
})();
