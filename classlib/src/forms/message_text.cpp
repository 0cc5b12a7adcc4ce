#include "classlib/forms.h"

namespace classlib {

std::string FullStopMessage(std::string message)
{
    // Bytes compare like characters here: every byte of a multi-byte UTF-8
    // character is above ".", and so is the character.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

}  // namespace classlib
