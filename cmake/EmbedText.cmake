# Writes INPUT as a C++ string constant named SYMBOL into OUTPUT.
file(READ ${INPUT} content)
file(WRITE ${OUTPUT} "#pragma once\n// Generated from a form resource; edit the resource, not this file.\ninline constexpr char ${SYMBOL}[] = R\"FORM(${content})FORM\";\n")
