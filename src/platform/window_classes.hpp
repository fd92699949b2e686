#pragma once
// Window classes (the class part of WM_CLASS) that stand in on Linux for the application
// ids of the Mac, where the desktop's own terminals must be told apart.
#include <string_view>

namespace platform {

// Whether a window class names a terminal: Control+V does not paste there, and a user may
// talk to a coding agent in it. Compared without regard to ASCII case, as toolkits
// capitalise the class differently ("xterm" runs as "XTerm").
bool is_terminal_window_class(std::string_view window_class);

// Whether two window classes are the same apart from ASCII case.
bool same_window_class(std::string_view a, std::string_view b);

}  // namespace platform
