// The message table of I/O result codes.
#include "program/io_messages.h"

namespace program {
namespace {

// Blanks pad the shorter texts to the width of this one, 51 characters. Count characters, not
// bytes: in UTF-8 the two accented letters of kInvalidAccess make it 53 bytes.
constexpr std::string_view kTooManyFiles = "*** ERROR FATAL *** : Demasiados ficheros abiertos.";
constexpr std::string_view kAccessDenied = "*** ERROR FATAL *** : Acceso a fichero denegado.   ";
constexpr std::string_view kInvalidAccess = "*** ERROR FATAL *** : Código de acceso inválido.   ";
constexpr std::string_view kDiskFull = "*** ERROR FATAL *** : Disco lleno.                 ";
constexpr std::string_view kDeviceError = "*** ERROR FATAL *** en acceso a periférico.        ";

}  // namespace

std::string_view FatalIoMessage(platform::IoResult code) {
  switch (code) {
    case platform::kIoTooManyOpenFiles: return kTooManyFiles;
    case platform::kIoAccessDenied: return kAccessDenied;
    case platform::kIoInvalidAccess: return kInvalidAccess;
    case platform::kIoDiskFull: return kDiskFull;
    // Any code without its own case ends here, kIoPrinterFailure for one, but kIoOk too, so
    // success must be ruled out before the call.
    default: return kDeviceError;
  }
}

}  // namespace program
