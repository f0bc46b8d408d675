// Diagnoses for the legend: a reading of one line that follows the scanner's checks to the
// place where its error lies, the word found there, and the table of hints.
#include "assembler/diagnostics.h"

#include <array>
#include <optional>

#include "assembler/assembler.h"
#include "platform/model/cp437.h"

namespace assembler {
namespace {

// The order carries meaning: Operation picks the operand's form by index range, so the five names
// that take an address come first (0 to 4), then the three that take nothing (5 to 7), then the
// directives. A name added or moved here shifts the constants below.
constexpr std::array<std::string_view, 12> kMnemonics = {"ST",   "LD",  "ADD", "BR",  "BZ",  "CLR",
                                                         "DEC",  "HALT", "DATA", "RES", "EQU", "END"};
constexpr size_t kFirstWithoutAddress = 5;  // CLR
constexpr size_t kData = 8, kRes = 9, kEqu = 10;  // END: the last name
constexpr size_t kMnemonicMax = 4;
constexpr size_t kNameMax = 8;
constexpr size_t kLineKept = 80;
// Number stops growing here: a longer run of digits stays at 65535, so value * 10 + 9 cannot
// overflow 32 bits, and the result still exceeds every limit it is compared with.
constexpr uint32_t kNumberCap = 65535;
constexpr uint32_t kDataMax = 4095;
constexpr uint32_t kAddressMax = 511;
// One more than the largest 12-bit word; SignedData subtracts from it to get the two's complement
// of a negative value.
constexpr uint32_t kWordRange = 4096;

constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A TAB counts as a blank between words, but not everywhere: Line refuses it in column 1, and
// Mnemonic refuses it right after an operation name.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsSymbolChar(char c) { return IsLetter(c) || IsDigit(c) || c == '-'; }
// Capitals only, since the table holds only capitals: a lower-case "ld" fails here and ends as
// code 2, not as an unknown operation.
constexpr bool IsInitial(char c) {
  for (std::string_view m : kMnemonics) {
    if (m.front() == c) return true;
  }
  return false;
}
// The letters that occur in some name of the table. "O" is not among them, so reading "STORE"
// stops after "ST".
constexpr bool IsMnemonicLetter(char c) {
  for (std::string_view m : kMnemonics) {
    if (m.find(c) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<size_t> MnemonicIndex(std::string_view text) {
  for (size_t i = 0; i < kMnemonics.size(); ++i) {
    if (kMnemonics[i] == text) return i;
  }
  return std::nullopt;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// What the reading found. Positions are 0-based; npos where the line has no such part.
struct Reading {
  static constexpr size_t npos = std::string_view::npos;
  std::string_view Text;
  // Stays 0 when the line has no error of its own, which includes empty lines and comments.
  uint8_t Code = 0;
  // 0 means that the line has no label.
  size_t LabelEnd = 0;           // the label is [0, LabelEnd)
  size_t OpStart = npos;         // where an operation name was expected or read
  // Can be set even when Code is not 0: in "LD/X" the name LD is recognised and only the space
  // after it is missing.
  std::optional<size_t> Op;      // the name recognised
  size_t OperandStart = npos;    // the first character after the name's blanks
  size_t SpotStart = npos;       // the word the error is about: [SpotStart, SpotEnd)
  size_t SpotEnd = npos;
  uint32_t Number = 0;           // the number read last
};

// Reads one line from left to right with a single position. Line decides by the first character
// whether a label, an operation or a comment begins; Mnemonic, Operation and the field readers
// then move the position on and record what they find in the Reading. That Reading holds a view of
// the caller's line, not a copy, so the line must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view line) { r_.Text = line.substr(0, kLineKept); }

  Reading Read() {
    Line();
    return r_;
  }

 private:
  bool AtEnd() const { return pos_ >= r_.Text.size(); }
  char Cur() const { return r_.Text[pos_]; }
  // A later call replaces an earlier one, and some paths rely on that: Mnemonic turns code 3 into
  // 12, and Trailer turns 8 or 9 into 6. Where the first error has to stand, the caller returns at
  // once.
  void Error(uint8_t code, size_t start, size_t end) {
    r_.Code = code;
    r_.SpotStart = start;
    r_.SpotEnd = end;
  }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Cur())) ++pos_;
  }
  // The run of characters from `start` up to a blank or the end of the line.
  size_t RunEnd(size_t start) const {
    size_t end = start;
    while (end < r_.Text.size() && !IsBlank(r_.Text[end])) ++end;
    return end;
  }
  // A name: a letter and up to 7 further symbol characters; false when it goes on.
  bool Name() {
    const size_t start = pos_;
    ++pos_;
    while (pos_ - start < kNameMax && !AtEnd() && IsSymbolChar(Cur())) ++pos_;
    // Eight characters exactly are a valid name; a ninth symbol character makes it code 7, and the
    // spot then covers the whole run, not just the first eight.
    if (pos_ - start == kNameMax && !AtEnd() && IsSymbolChar(Cur())) {
      size_t end = pos_;
      while (end < r_.Text.size() && IsSymbolChar(r_.Text[end])) ++end;
      Error(7, start, end);
      return false;
    }
    return true;
  }
  void Mnemonic() {
    const size_t start = pos_;
    r_.OpStart = start;
    ++pos_;
    while (pos_ - start < kMnemonicMax && !AtEnd() && IsMnemonicLetter(Cur())) ++pos_;
    // The loop stops at four letters, so a fifth one has to be looked for here; otherwise "HALTS"
    // would be taken for HALT followed by a stray letter.
    const bool tooLong = pos_ - start == kMnemonicMax && !AtEnd() && IsMnemonicLetter(Cur());
    r_.Op = tooLong ? std::nullopt : MnemonicIndex(r_.Text.substr(start, pos_ - start));
    if (!r_.Op) Error(3, start, pos_);
    // Only a space separates a name from what follows it.
    if (!AtEnd() && Cur() != ' ') {
      // The spot starts at the name and runs to the next blank, or through the first ";". For
      // "LD/X" it is "LD/X"; for LD followed by a TAB it is just "LD". This replaces a code 3 set
      // above: "Ld" reads as "L", an unknown name, and ends as code 12 with the spot "Ld".
      size_t end = pos_;
      while (end < r_.Text.size() && !IsBlank(r_.Text[end]) && r_.Text[end - 1] != ';') ++end;
      Error(12, start, end);
    }
  }
  // Digits; false when there are none.
  bool Number() {
    uint32_t value = 0;
    const size_t start = pos_;
    while (!AtEnd() && IsDigit(Cur())) {
      value = std::min(value * 10 + static_cast<uint32_t>(Cur() - '0'), kNumberCap);
      ++pos_;
    }
    r_.Number = value;
    return pos_ > start;
  }
  // What may follow a complete operand: blanks, then the end of the line or a comment. The spot is
  // the one offending character, so hints that need more of the text read on from SpotStart.
  void Trailer() {
    SkipBlanks();
    if (!AtEnd() && Cur() != ';') Error(6, pos_, pos_ + 1);
  }
  void AddressField() {
    if (AtEnd()) {
      Error(13, pos_, pos_);
      return;
    }
    if (Cur() != '/') {
      Error(4, pos_, RunEnd(pos_));
      return;
    }
    // Keeps the slash's position, so that a line ending right after it has the slash itself as its
    // spot.
    const size_t slash = pos_++;
    if (AtEnd()) {
      Error(4, slash, pos_);
      return;
    }
    if (IsLetter(Cur())) {
      if (!Name()) return;
    } else {
      // The size of the number is not checked here: "LD /600" passes this reading, and
      // DiagnoseLine deals with it under code 15.
      const size_t start = pos_;
      if (!Number()) {
        // After a slash followed by a blank the run is empty; one character is taken instead, so
        // that the word is the blank itself, which BlankAfterSlash looks for.
        Error(5, start, RunEnd(start) == start ? start + 1 : RunEnd(start));
        return;
      }
    }
    Trailer();
  }
  // Needs a recognised operation: Op is dereferenced without a test, which is why both callers
  // return first when Mnemonic left an error.
  void Operation() {
    SkipBlanks();
    r_.OperandStart = pos_;
    const size_t op = *r_.Op;
    const size_t start = pos_;
    if (op < kFirstWithoutAddress) {
      AddressField();
    } else if (op < kData) {
      Trailer();
    } else if (op == kData) {
      if (!AtEnd() && IsDigit(Cur())) {
        Number();
        if (r_.Number > kDataMax) Error(8, start, pos_);
      } else {
        // No return here, so Trailer still looks at what stands in the number's place. "DATA"
        // alone stays code 9, while "DATA -5" becomes code 6 at the "-", the case SignedData
        // explains.
        Error(9, start, start);
      }
      Trailer();
    } else if (op == kRes || op == kEqu) {
      if (!Number()) {
        Error(5, start, RunEnd(start));
        // EQU keeps code 5 whatever follows. RES goes on to Trailer, so "RES X" ends as code 6,
        // and only a missing number before a comment or the end of the line leaves 5.
        if (op == kEqu) return;
      }
      Trailer();
    }
    // END: nothing after it is read.
  }
  // Expects a character at the current position; the callers have already dealt with the end of
  // the line.
  void AfterName() {
    if (!IsInitial(Cur())) {
      Error(2, pos_, RunEnd(pos_));
      r_.OpStart = pos_;
      return;
    }
    Mnemonic();
    if (r_.Code != 0) return;
    Operation();
  }
  void Line() {
    if (r_.Text.empty()) return;
    const char first = Cur();
    if (first == ';') return;
    // Only a space opens an unlabelled line. A TAB in column 1 falls through to code 1 at the
    // bottom.
    if (first == ' ') {
      SkipBlanks();
      if (AtEnd() || Cur() == ';') return;
      if (IsInitial(Cur())) {
        Mnemonic();
        if (r_.Code != 0) return;
        // EQU gives its value to the label of its line, so without one it is an error before its
        // operand is read.
        if (*r_.Op == kEqu) {
          Error(10, pos_, pos_);
          return;
        }
        Operation();
        return;
      }
      // The character is known not to begin an operation, so this call records code 2 with the
      // word found there.
      AfterName();
      return;
    }
    // Any letter in column 1 starts a label, even that of an operation: "LD /X" there reads as the
    // label LD followed by "/X", code 2. InstructionInColumnOne recognises this case.
    if (IsLetter(first)) {
      if (!Name()) return;
      r_.LabelEnd = pos_;
      SkipBlanks();
      if (AtEnd()) {
        // An empty spot at the end of the line; LabelAlone takes the empty word as its sign.
        Error(2, pos_, pos_);
        return;
      }
      AfterName();
      return;
    }
    Error(1, 0, 1);
  }

  Reading r_;
  size_t pos_ = 0;
};

// ---- the hints ----

struct Found {
  // A reference: the Reading has to live as long as the hints run.
  const Reading& R;
  uint8_t Code;
  std::string_view Word;  // the word the error is about, code page 437
  std::string_view Label;
};

// Bytes as the legend shows them: through their glyphs, except the control glyphs, which the
// way back to screen bytes does not know; those become "?".
std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const uint8_t byte = static_cast<uint8_t>(c);
    const char32_t glyph = platform::Cp437ToUnicode(byte);
    // A byte is kept only if its glyph leads back to the same byte.
    platform::AppendUtf8(out, platform::UnicodeToCp437(glyph) == byte ? glyph : U'?');
  }
  return out;
}

// A word as the legend names it: a TAB by its name, other bytes through their glyphs.
std::string NamedWord(std::string_view word) {
  if (word == "\t") return "TAB";
  // The cut comes before the conversion, while one byte is still one character, so no UTF-8
  // sequence can be split.
  return Utf8(word.substr(0, kNamedWordLimit));
}

char Front(std::string_view word) { return word.empty() ? '\0' : word.front(); }

// The letters a word begins with.
std::string_view LeadingLetters(std::string_view word) {
  size_t n = 0;
  while (n < word.size() && IsLetter(word[n])) ++n;
  return word.substr(0, n);
}

std::string LowerCaseMnemonic(const Found& f) {
  // Code 3 is left out because a name read up to a space holds capitals only; mixed case such as
  // "Ld" arrives as code 12.
  if (f.Code != 2 && f.Code != 12) return {};
  const std::string_view letters = LeadingLetters(f.Word);
  const std::string upper = Upper(letters);
  if (letters == upper || !MnemonicIndex(upper)) return {};
  return "Escriba " + upper + " en mayúsculas.";
}

std::string InstructionInColumnOne(const Found& f) {
  if (f.Code != 2 || f.Label.empty() || !MnemonicIndex(Upper(f.Label))) return {};
  return Utf8(f.Label) + " va tras un espacio, no en la columna 1.";
}

std::string TabAtLineStart(const Found& f) {
  // The hints may index the text and dereference Op without a test because DiagnoseLine runs them
  // for a scanner code only when its own reading gave the same code. Code 1, for instance, implies
  // a line that is not empty.
  if (f.Code != 1 || f.R.Text.front() != '\t') return {};
  return "Use espacios, no TAB.";
}

std::string CommentMarker(const Found& f) {
  if (f.Code != 1 && f.Code != 6) return {};
  // The spot of these codes is a single character, too short to show "//", so the test looks at
  // the rest of the line.
  const std::string_view rest = f.R.Text.substr(f.R.SpotStart);
  if (rest.starts_with("//") || rest.starts_with("#") || (f.Code == 1 && rest.starts_with("*"))) {
    return "Los comentarios empiezan por ;";
  }
  return {};
}

std::string DigitInColumnOne(const Found& f) {
  if (f.Code != 1 || !IsDigit(f.R.Text.front())) return {};
  return "Una etiqueta empieza por letra.";
}

std::string SignedData(const Found& f) {
  // The sign must stand where the number was expected; in "DATA 5 -3" the "-" comes later and is
  // no sign of the value.
  if (f.Code != 6 || !f.R.Op || *f.R.Op != kData || f.R.SpotStart != f.R.OperandStart) return {};
  const char sign = f.R.Text[f.R.SpotStart];
  if (sign != '-' && sign != '+') return {};
  std::string_view digits = f.R.Text.substr(f.R.SpotStart + 1);
  size_t n = 0;
  uint32_t value = 0;
  // Stops once the value passes 4096, so a long run of digits cannot overflow.
  while (n < digits.size() && IsDigit(digits[n]) && value <= kWordRange) {
    value = value * 10 + static_cast<uint32_t>(digits[n] - '0');
    ++n;
  }
  if (n == 0) return "DATA no lleva signo.";
  if (sign == '+') return "Sin signo: DATA " + std::to_string(value) + ".";
  // A 12-bit word holds negatives down to -2048, so larger magnitudes have no DATA equivalent and
  // get the plain range instead.
  if (value == 0 || value > kWordRange / 2) return "DATA no lleva signo: de 0 a 4095.";
  // For "DATA -5" the value is 5 and 4096 - 5 gives "DATA 4091", the same 12 bits.
  return "Para " + std::string(1, sign) + std::to_string(value) + " escriba DATA " + std::to_string(kWordRange - value) +
         ".";
}

std::string LabelWithColon(const Found& f) {
  if (f.Code != 2 || f.Label.empty() || !f.Word.starts_with(":")) return {};
  return "La etiqueta no lleva dos puntos.";
}

// Names other machines give to TARKINO's operations.
struct OtherName {
  std::string_view Name, Ours;
};
constexpr OtherName kOtherNames[] = {
    {"LDA", "LD"},   {"LOAD", "LD"},  {"STA", "ST"},  {"STO", "ST"},   {"STORE", "ST"},
    {"JMP", "BR"},   {"JUMP", "BR"},  {"B", "BR"},     {"BRA", "BR"},  {"GOTO", "BR"},  {"JZ", "BZ"},
    {"BEQ", "BZ"},   {"BRZ", "BZ"},   {"JZE", "BZ"},   {"HLT", "HALT"}, {"STOP", "HALT"}, {"DW", "DATA"},
    {"WORD", "DATA"}, {"DS", "RES"},
};

std::string NameFromAnotherMachine(const Found& f) {
  if (f.Code != 2 && f.Code != 3 && f.Code != 12) return {};
  // Only the leading letters are compared, and as a whole: "jmp/X" gives "JMP" and is found,
  // "JMPX" is not.
  const std::string upper = Upper(LeadingLetters(f.Word));
  for (const OtherName& o : kOtherNames) {
    if (o.Name == upper) return "¿Quería decir " + std::string(o.Ours) + "?";
  }
  return {};
}

std::string SeparatorMissing(const Found& f) {
  if (f.Code != 12 || !f.R.Op) return {};
  // The recognised name equals its table entry, so the entry's length leads to the character that
  // stands where the space should be.
  const size_t after = f.R.OpStart + kMnemonics[*f.R.Op].size();
  if (after >= f.R.Text.size()) return {};
  const std::string name(kMnemonics[*f.R.Op]);
  if (f.R.Text[after] == '\t') return "Tras " + name + " va un espacio, no un TAB.";
  if (f.R.Text[after] == '/') return "Separe " + name + " y / con un espacio.";
  return {};
}

std::string AddressWithoutSlash(const Found& f) {
  if (f.Code != 4 || f.Word == "/") return {};
  if (!IsLetter(Front(f.Word)) && !IsDigit(Front(f.Word))) return {};
  return "La dirección lleva / delante: " + std::string(kMnemonics[*f.R.Op]) + " /" + NamedWord(f.Word) + ".";
}

std::string BlankAfterSlash(const Found& f) {
  if (f.Code != 5 || f.R.SpotStart == 0 || f.R.Text[f.R.SpotStart - 1] != '/' || !IsBlank(Front(f.Word))) return {};
  return "Tras / no va espacio.";
}

std::string SignedAddress(const Found& f) {
  if (f.Code != 5 || !f.Word.starts_with("-") || f.R.Text[f.R.SpotStart - 1] != '/') return {};
  return "Una dirección va de 0 a 511, sin signo.";
}

std::string LettersInNumber(const Found& f) {
  // In "LD /1F" the number ends at 1 and the spot is "F", a letter right behind a digit. With a
  // blank before the letter, CommentWithoutSemicolon applies instead.
  if (f.Code != 6 || f.R.SpotStart == 0 || !IsLetter(Front(f.Word)) || !IsDigit(f.R.Text[f.R.SpotStart - 1])) {
    return {};
  }
  return "Los números se escriben en decimal.";
}

std::string CommentWithoutSemicolon(const Found& f) {
  if (f.Code != 6 || !IsLetter(Front(f.Word)) || !IsBlank(f.R.Text[f.R.SpotStart - 1])) return {};
  return "Un comentario empieza por ;";
}

std::string DataTooLarge(const Found& f) { return f.Code == 8 ? "DATA va de 0 a 4095." : ""; }

std::string NameTooLong(const Found& f) { return f.Code == 7 ? "8 caracteres como mucho." : ""; }

std::string DataWithoutNumber(const Found& f) {
  return f.Code == 9 ? "Escriba un número de 0 a 4095 tras DATA." : "";
}

std::string EquWithoutLabel(const Found& f) {
  return f.Code == 10 ? "El nombre va en la columna 1: N  EQU 5." : "";
}

std::string LabelAlone(const Found& f) {
  if (f.Code != 2 || f.Label.empty() || !(f.Word.empty() || f.Word.starts_with(";"))) return {};
  return "Tras la etiqueta falta la instrucción.";
}

std::string EndMissing(const Found& f) {
  return f.Code == 11 ? "Acabe con una línea END, con espacios delante." : "";
}

std::string AddressMissing(const Found& f) {
  if (f.Code != 13) return {};
  const std::string name(kMnemonics[*f.R.Op]);
  return name + " necesita una dirección: " + name + " /X.";
}

std::string AddressTooLarge(const Found& f) {
  // Code 15 has two causes, told apart by the word: DiagnoseLine empties it when a numeric address
  // fits in 0 to 511, and ProgramTooLong then answers.
  if (f.Code != 15 || f.Word.empty()) return {};
  return "Una dirección va de 0 a 511.";
}

std::string ProgramTooLong(const Found& f) {
  if (f.Code != 15 || !f.Word.empty()) return {};
  return "El programa no cabe en las 512 palabras.";
}

std::string SecondDefinition(const Found& f) {
  return f.Code == kErrDuplicateLabel ? "Cambie el nombre de una de las dos." : "";
}

struct Hint {
  std::string_view Name;
  std::string (*Text)(const Found&);  // empty when the hint does not apply
};

// Tried in order; the first that applies is shown.
constexpr Hint kHints[] = {
    {"mnemonic in lower case", LowerCaseMnemonic},
    {"instruction in column 1", InstructionInColumnOne},
    {"TAB at the start of a line", TabAtLineStart},
    {"comment marker of another language", CommentMarker},
    {"digit in column 1", DigitInColumnOne},
    {"signed DATA value", SignedData},
    {"label with a colon", LabelWithColon},
    {"operation of another machine", NameFromAnotherMachine},
    {"no space after the operation", SeparatorMissing},
    {"address without slash", AddressWithoutSlash},
    {"blank after the slash", BlankAfterSlash},
    {"signed address", SignedAddress},
    {"letters in a number", LettersInNumber},
    {"comment without semicolon", CommentWithoutSemicolon},
    {"DATA value too large", DataTooLarge},
    {"name too long", NameTooLong},
    {"DATA without number", DataWithoutNumber},
    {"EQU without label", EquWithoutLabel},
    {"label alone", LabelAlone},
    {"END missing", EndMissing},
    {"operation without address", AddressMissing},
    {"address above 511", AddressTooLarge},
    {"program beyond memory", ProgramTooLong},
    {"label defined twice", SecondDefinition},
};

// ---- the text ----

// The first `limit` characters of a UTF-8 text.
std::string CutToCharacters(std::string text, size_t limit) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx; every other byte begins a character. The
    // text is cut just before the character that would exceed the limit, never inside one.
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && chars++ == limit) {
      text.resize(i);
      break;
    }
  }
  return text;
}

// `chars` is a set: any of its characters is removed from the end, as often as it occurs.
std::string_view TrimEnd(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// The address field's word of an instruction line (for errors found by the second pass).
std::string_view AddressWord(const Reading& r) {
  // The test against the text's size also covers an OperandStart that was never set, since npos is
  // larger than any size.
  if (!r.Op || *r.Op >= kFirstWithoutAddress || r.OperandStart >= r.Text.size()) return {};
  size_t start = r.OperandStart;
  if (r.Text[start] != '/') return {};
  ++start;
  size_t end = start;
  while (end < r.Text.size() && IsSymbolChar(r.Text[end])) ++end;
  return r.Text.substr(start, end - start);
}

// Code 11 is about a missing END rather than a word in a line, and codes above 13 do not come from
// Reader; for these the reading cannot be expected to show the same code.
bool FoundByScanner(uint8_t code) { return code != 0 && code <= 13 && code != 11; }

}  // namespace

// 0 for a line that reads without error. Codes 11 and 14 to 16 never come from here, as they
// depend on more than one line.
uint8_t LineErrorCode(std::string_view line) { return Reader(line).Read().Code; }

std::vector<std::string_view> HintNames() {
  std::vector<std::string_view> names;
  for (const Hint& h : kHints) names.push_back(h.Name);
  return names;
}

Diagnosis DiagnoseLine(std::string_view line, uint8_t code, uint32_t firstDefinition) {
  std::string_view base = code == kErrDuplicateLabel ? kDuplicateLabelMessage : ErrorMessage(code);
  base = TrimEnd(base, " ");
  const Reading r = Reader(line).Read();
  // When the line does not show the reported error, its positions belong to something else, so the
  // bare message is returned without word or hint.
  if (FoundByScanner(code) && r.Code != code) return {std::string(base), {}};

  std::string_view word;
  if (FoundByScanner(code)) {
    word = r.Text.substr(r.SpotStart, r.SpotEnd - r.SpotStart);
  } else if (code == 14 || code == 15) {
    word = AddressWord(r);
    if (code == 15 && !word.empty() && IsDigit(word.front())) {
      uint32_t value = 0;
      // Saturates like Reader's Number.
      for (char c : word) value = IsDigit(c) ? std::min(value * 10 + static_cast<uint32_t>(c - '0'), kNumberCap) : value;
      if (value <= kAddressMax) word = {};  // the address fits: the word itself lies beyond memory
    }
  } else if (code == kErrDuplicateLabel) {
    word = r.Text.substr(0, r.LabelEnd);
  }
  // Built before the word is emptied below: LabelAlone still has to see the ";" and
  // BlankAfterSlash the blank, though neither is shown as a word.
  const Found found{r, code, word, r.Text.substr(0, r.LabelEnd)};
  // A comment or a blank where a word was expected is no word to name.
  if (word.starts_with(";") || word.starts_with(" ")) word = {};
  Diagnosis d;
  for (const Hint& h : kHints) {
    std::string text = h.Text(found);
    if (!text.empty()) {
      d.Hint = h.Name;
      d.Text = std::move(text);
      break;
    }
  }

  std::string head;
  if (code == kErrDuplicateLabel && firstDefinition != 0) {
    // The message's full stop goes, as the sentence continues with the line number and perhaps the
    // label.
    head = std::string(TrimEnd(base, ".")) + " en la línea " + std::to_string(firstDefinition);
  }
  // With a word and a hint, "LD X" under code 4 gives "Campo de dirección incorrecto: X. La
  // dirección lleva / delante: LD /X."; the full stop after the word is added only when a hint
  // follows.
  if (!word.empty()) {
    if (head.empty()) head = TrimEnd(base, ".");
    head += ": " + NamedWord(word);
    if (!d.Text.empty()) head += ".";
  } else if (head.empty()) {
    head = base;
  } else if (!d.Text.empty()) {
    head += ".";
  }
  d.Text = d.Text.empty() ? head : head + " " + d.Text;
  // Cut last, over message, word and hint together, so an overlong text loses the end of its hint
  // first.
  d.Text = CutToCharacters(std::move(d.Text), kDiagnosisLimit);
  return d;
}

}  // namespace assembler
