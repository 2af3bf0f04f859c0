// STUB: file reading and writing.
#include "text/text.h"
const char* const load_error_verbs[3] = {"opening", "reading", "allocating memory for"};
int file_load(const char*, Line*) { return LOAD_OPEN; }
int file_write(const char*, Line*, Line*, int, int, int) { return -1; }
int file_save(Window*) { return -1; }
std::string backup_name(const char* name) { return name; }
