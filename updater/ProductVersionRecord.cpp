// The version record of the main program's executable: the updater reads it from the file to tell
// which version is installed. Linked into the main program only.
#include "Versions.h"

#ifndef QUORIN_PRODUCT_VERSION
#error "QUORIN_PRODUCT_VERSION must be defined"
#endif

extern "C" {
__attribute__((used)) const char quorinProductVersionRecord[] = "\x01QuorinProductVersion=" QUORIN_PRODUCT_VERSION;
}
static_assert(sizeof(Versions::kRecordMarker) > 1);
