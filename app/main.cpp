// Vespra: a countdown window that powers the machine off when it runs out.
// The Windows program is a GUI program without a console: it reads no command line.
#include "app/vespra.h"

int main() { return app::RunVespra(); }
