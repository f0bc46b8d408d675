// The text of every I/O result code.
#include <gtest/gtest.h>

#include "platform/model/cp437.h"
#include "program/io_messages.h"

namespace {

// Compares the texts of eight I/O result codes, four with a message of their own and four sharing
// the general one, and measures each after conversion to CP437. The count needs the conversion
// because an accented letter takes two bytes in UTF-8 but one in CP437.
TEST(FatalIoMessage, EveryCodeHasItsTextOf51Characters) {
  const std::pair<platform::IoResult, const char*> cases[] = {
      {4, "*** ERROR FATAL *** : Demasiados ficheros abiertos."},
      {5, "*** ERROR FATAL *** : Acceso a fichero denegado.   "},
      {12, "*** ERROR FATAL *** : Código de acceso inválido.   "},
      {101, "*** ERROR FATAL *** : Disco lleno.                 "},
      {2, "*** ERROR FATAL *** en acceso a periférico.        "},
      {3, "*** ERROR FATAL *** en acceso a periférico.        "},
      {100, "*** ERROR FATAL *** en acceso a periférico.        "},
      {162, "*** ERROR FATAL *** en acceso a periférico.        "},
  };
  for (auto [code, text] : cases) {
    EXPECT_EQ(program::FatalIoMessage(code), text) << int(code);
    // One character a cell on the screen.
    EXPECT_EQ(platform::Cp437(program::FatalIoMessage(code)).size(), 51u) << int(code);
  }
}

}  // namespace
