// STUB: control window messages and prompts.
#include "control/control.h"
int msgshown = 0;
void ctl_message(const char*) {}
char* ctl_prompt(const char*) { return nullptr; }
int ctl_yesno(const char*) { return 1; }
