#pragma once
// The timer service: routines run at the rate their PC-timer divisor gives
// (1 193 182 / divisor a second). The timer runs at the smallest divisor handed over.

int tsInit();
void tsClose();  // routines dropped, timer back to its standard period
int tsAddRoutine(void (*routine)(), unsigned divisor);
unsigned tsGetTimerRate();  // the current divisor (65536 when standard)

// Told the new divisor whenever the timer's period changes (65536 when it goes back to
// standard): the machine's waits follow the timer as the original busy waits did.
void tsOnPeriodChange(void (*listener)(unsigned divisor));
