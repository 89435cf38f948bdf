// Always-on precondition checks for the whole engine, release builds included.
//
//   KOR_ASSERT(_program != shaderDefs::INVALID_SHADER);
//
// A failed check is a programming error: it prints the expression, the function and the
// source file on standard error and aborts, so the fault is seen where it happens instead of
// as a GL error or a crash frames later.
//
// While a KORAssertScope is open on the thread (the Lua binding opens one around every call
// from a script), a failed check throws KORAssertionError with the same text instead, so a
// script's misuse of an engine object becomes a script error rather than the end of the program.
#pragma once

#include <stdexcept>

class KORAssertionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class KORAssertScope {
public:
    KORAssertScope();
    ~KORAssertScope();
    KORAssertScope(const KORAssertScope&) = delete;
    KORAssertScope& operator=(const KORAssertScope&) = delete;
};

[[noreturn]] void kor_assert_failed(const char* expression, const char* function, const char* file, int line);

#define KOR_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : kor_assert_failed(#expr, __func__, __FILE__, __LINE__))
