# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DFUNCTION=Name -P EmbedFile.cmake
# Writes a C++ file whose function qx::web::Name() returns INPUT's bytes.
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," content "${content}")
# Break the one long line into lines of 32 bytes.
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" content "${content}")
file(WRITE "${OUTPUT}.tmp"
     "// Made at build time from ${INPUT}.\n#include <string_view>\n\nnamespace qx::web {\n\n"
     "namespace {\nconstexpr char kBytes[] = {\n${content}'\\0'};\n}  // namespace\n\n"
     "std::string_view ${FUNCTION}() { return std::string_view(kBytes, ${byteCount}); }\n\n"
     "}  // namespace qx::web\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
