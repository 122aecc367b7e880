/*
 * Builds success or failure results whose optional text is held through a shared pointer. A
 * missing text is stored as a null pointer, and the getters replace it with one empty string kept
 * for the whole process, so callers need no null check.
 */
#include "Qel_OperationResult.hpp"

namespace Qel
{

// Constant-initialised, so results copied from it during other files' static
// initialisation are already valid.
const OperationResult OperationResult::kSucceeded(true);

namespace
{

SharedPtr<std::string> MakeMessage(const char* message)
{
    // Null and "" both become a null pointer, so a result with nothing to say allocates no string.
    if (!message || message[0] == '\0')
    {
        return SharedPtr<std::string>();
    }
    return SharedPtr<std::string>(new std::string(message));
}

const SharedPtr<std::string>& SharedEmptyString()
{
    // Created on first use and kept in a static, so the pointer GetMessage takes from it outlives
    // the call.
    static const SharedPtr<std::string> sEmpty(new std::string());
    return sEmpty;
}

} // namespace

OperationResult::OperationResult(bool success, const char* message)
    : fSuccess(success), fMessage(MakeMessage(message))
{
}

OperationResult::OperationResult(bool success, const SharedPtr<std::string>& message)
    : fSuccess(success), fMessage(message)
{
}

OperationResult OperationResult::SucceededWith(const char* message)
{
    return OperationResult(true, message);
}

OperationResult OperationResult::SucceededWith(const SharedPtr<std::string>& message)
{
    return OperationResult(true, message);
}

OperationResult OperationResult::FailedWith(const char* message)
{
    return OperationResult(false, message);
}

OperationResult OperationResult::FailedWith(const SharedPtr<std::string>& message)
{
    return OperationResult(false, message);
}

SharedPtr<std::string> OperationResult::GetMessageString() const
{
    return fMessage.GetCount().IsValid() ? fMessage : SharedEmptyString();
}

const char* OperationResult::GetMessage() const
{
    return fMessage.GetCount().IsValid() ? fMessage->c_str() : SharedEmptyString()->c_str();
}

} // namespace Qel
