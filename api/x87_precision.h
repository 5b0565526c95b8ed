// The x87 precision the libraries' long double steps need, whatever the
// calling thread runs with.
//
// On x86 and x86-64 a long double operation is rounded to the precision set
// in the x87 control word of the thread that runs it (bits 8-9: 00 24 bits,
// 10 53 bits, 11 64 bits). Linux threads and MinGW programs start at 64 bits
// (control word 0x037F); a Windows x64 process and its CreateThread threads
// start at 53 bits (0x027F), and so does any host that lowers it. A long
// double step run at 53 bits rounds like a double one and gives other
// results, so every module operation that uses long double opens one
// x87_extended_precision_scope first:
//
//   void my_module::compute() {
//       const x87_extended_precision_scope extended;
//       ...
//   }
//
// The scope reads the caller's control word, raises only the precision field
// to 64 bits when it is lower (one fldcw, none when the caller is at 64 bits
// already) and writes the caller's word back when it closes, on return and
// when an exception leaves alike. Rounding direction, exception masks and
// the SSE unit (MXCSR, where float and double are computed) stay as the
// caller set them. Open it once per operation, not per element.
//
// Elsewhere (a compiler without GNU inline assembly or a processor without
// x87) long double carries no x87 control word and the scope does nothing.
#pragma once

#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define QEL_HAS_X87_CONTROL_WORD 1
#else
#define QEL_HAS_X87_CONTROL_WORD 0
#endif

namespace qel_x87 {

constexpr uint16_t precision_field = 0x0300;  // bits 8-9 of the control word
constexpr uint16_t extended_precision = 0x0300;

#if QEL_HAS_X87_CONTROL_WORD

// The memory clobbers keep the compiler from moving loads and stores of the
// operation across the switch, so every long double step that reads them
// runs inside it.
inline uint16_t control_word() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word) : : "memory");
    return word;
}

inline void set_control_word(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }

#else

inline uint16_t control_word() { return 0; }
inline void set_control_word(uint16_t) {}

#endif

}  // namespace qel_x87

class x87_extended_precision_scope {
public:
    x87_extended_precision_scope() : caller_word_(qel_x87::control_word()) {
        if ((caller_word_ & qel_x87::precision_field) != qel_x87::extended_precision)
            qel_x87::set_control_word(uint16_t(caller_word_ | qel_x87::extended_precision));
    }
    ~x87_extended_precision_scope() {
        if ((caller_word_ & qel_x87::precision_field) != qel_x87::extended_precision)
            qel_x87::set_control_word(caller_word_);
    }
    x87_extended_precision_scope(const x87_extended_precision_scope&) = delete;
    x87_extended_precision_scope& operator=(const x87_extended_precision_scope&) = delete;

private:
    uint16_t caller_word_;
};
