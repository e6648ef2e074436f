#pragma once
// The processor's vector registers, as far as the speed of other code depends on them.

namespace VectorState {

// Clears the upper halves of the AVX registers when the processor has them. While some code
// has left those halves in use without clearing them (here Qt's scan of its database driver
// plugins does), every later instruction of code built for plain SSE pays a penalty: the SQLite
// engine then runs its statements at about half speed. One instruction; nothing on processors
// without AVX.
void clearUpperHalves();

}
