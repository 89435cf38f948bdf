# Writes a C++ source defining one string constant with a file's text:
#   cmake -DINPUT=in.lua -DOUTPUT=out.cpp -DNAME=SYMBOL -DHEADER=Decl.h -P EmbedText.cmake
# A raw literal keeps the text byte for byte; its delimiter must not occur in the text.
file(READ ${INPUT} text)
set(delimiter "EMBEDDED_TEXT")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter ${delimiter}")
endif()
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT}; edit that file instead.\n#include \"${HEADER}\"\n\nconst char* const ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
