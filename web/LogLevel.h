#pragma once

// How loud a console's log line is: a warning is what an operator must see.
namespace weblog {
enum class Level { Info, Warning };
} // namespace weblog
