#include "view/cViewControl.h"

int cViewControl::modifiers = 0;
cViewControl viewControl;

void cViewControl::mouse(int, int, int, int) {}
void cViewControl::motion(int, int) {}
void cViewControl::apply() {}
void mouseCallback(int, int, int, int) {}
void motionCallback(int, int) {}
