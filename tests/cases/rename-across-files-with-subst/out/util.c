/*
 * Expected result: the definition takes the same new name as the prototype, its value unchanged.
 */
#include "defs.h"
int num_items(void)
{
	return 3;
}
