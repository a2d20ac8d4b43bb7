# Wraps a text file in a C++ raw string literal, to be #included as the
# initializer of a char array. Run as: cmake -DIN=text -DOUT=file -P this
file(READ "${IN}" text)
string(FIND "${text}" ")embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the sequence that would end the literal")
endif()
file(WRITE "${OUT}" "R\"embedded(${text})embedded\"\n")
