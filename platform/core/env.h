#pragma once

#include <cstdlib>
#include <string>

namespace platform::detail {

// An environment variable's value; empty when it is not set.
inline std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace platform::detail
