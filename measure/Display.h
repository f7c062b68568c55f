#pragma once

class EventLog;
class Surface;
struct MainFormVars;
struct ModuleState;

// The measurement grid of the main window, filled from the module state.
class MeasurementDisplay {
public:
    MeasurementDisplay(ModuleState& state, MainFormVars& form, Surface& surface,
                       const EventLog& log);

    // End of every standard cycle; runs under the trap "Display Sub".
    void Display();
    // Blanks the per-channel, relay and threshold captions.
    void ClearDisplay();
    // A click on a minimum/maximum caption.
    void ResetMinMax();

private:
    ModuleState& state_;
    MainFormVars& form_;
    Surface& surface_;
    const EventLog& log_;
};
