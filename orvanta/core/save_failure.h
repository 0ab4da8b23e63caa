// What the user is told when settings could not be kept: one form for every page's and every setting's save,
// "The <what> could not be saved to <file>: <reason>". The file is named once; the reason is the system's
// word for the failure ("No space left on device"), or the whole refusal where it names another file (the
// secrets file that holds a password) or says what the file is.
#pragma once

#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace corv {

std::string SaveFailureText(std::string_view what, const std::filesystem::path& file, const Error& error);

}  // namespace corv
