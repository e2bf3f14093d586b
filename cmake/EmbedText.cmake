# Writes INPUT as a C++ string constant named SYMBOL into OUTPUT.
file(READ ${INPUT} content)
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT} "#pragma once\n// Generated from ${name}; edit that file, not this one.\ninline constexpr char ${SYMBOL}[] = R\"FORM(${content})FORM\";\n")
