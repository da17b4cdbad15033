// Passwords never reach a log line: the value of every "password" member of a JSON text,
// plain or percent-encoded inside a URL, reads "***".
#pragma once

#include <string>
#include <string_view>

// {"cmd":"login","login":"admin","password":"secret"}      -> ...,"password":"***"}
// /login.php?json={%22cmd%22:...,%22password%22:%22secret%22} -> ...%22password%22:%22***%22}
std::string MaskSecrets(std::string_view text);
