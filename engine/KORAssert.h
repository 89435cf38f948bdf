// Always-on precondition checks for the whole engine, release builds included.
//
//   KOR_ASSERT(_program != shaderDefs::INVALID_SHADER);
//
// A failed check is a programming error: it prints the expression, the function and the
// source file on standard error and aborts, so the fault is seen where it happens instead of
// as a GL error or a crash frames later.
#pragma once

[[noreturn]] void kor_assert_failed(const char* expression, const char* function, const char* file, int line);

#define KOR_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : kor_assert_failed(#expr, __func__, __FILE__, __LINE__))
