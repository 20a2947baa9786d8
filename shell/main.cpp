// Velmora Mail: the desktop shell that hosts the embedded web client.
#include "startup/run_shell.h"

int main() { velmora::startup::shell_main(); }
