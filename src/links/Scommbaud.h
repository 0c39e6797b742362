#pragma once
// Applying a baud rate to an open terminal. Kept apart from Scommmain because the kernel's
// termios2 structure (needed for rates without a Bxxx constant) clashes with <termios.h>.

// Sets input and output speed of the terminal Fd to Baud, using a standard rate constant when
// one exists and an arbitrary rate otherwise. Changes nothing else. False when refused.
bool ScommApplyBaud(int Fd, int Baud);
