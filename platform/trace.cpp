/*
 * Prints printf-style messages to standard error; the environment is consulted once, and the
 * answer holds until exit.
 */
#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

bool TraceEnabled() {
    static const bool enabled = std::getenv("QUILLMARK_TRACE") != nullptr;
    return enabled;
}

void Trace(const char* format, ...) {
    if (!TraceEnabled()) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
