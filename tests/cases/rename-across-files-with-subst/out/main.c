/*
 * Expected result: only the called name differs from the input, the subtraction of 3 stays.
 */
#include "defs.h"
int main(void)
{
	return Xnum_items() - 3;
}
