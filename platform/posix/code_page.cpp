// Implements IsDBCSLeadByte of platform/win32_api.h: the ANSI code page
// here is single-byte, so no byte opens a double-byte character.
#include "platform/win32_api.h"

BOOL WINAPI IsDBCSLeadByte(BYTE) { return FALSE; }
