// The `text` family: the language file and the hints page.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

// Every string of the language file in id order, empty where no id is used.
std::vector<std::string> language_strings();
// The hints page, LF line ends.
std::string hints_text();

bool write_text(const std::string& root);

} // namespace assetgen
