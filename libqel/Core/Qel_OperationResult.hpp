#pragma once

#include "Qel_SharedPtr.hpp"

#include <string>

namespace Qel
{

// The result of an operation that may fail without being exceptional: a
// success flag and a message shared between copies, absent on success paths
// that have nothing to say.
class OperationResult
{
public:
    static const OperationResult kSucceeded;

    OperationResult(bool success, const char* message);
    OperationResult(bool success, const SharedPtr<std::string>& message);
    OperationResult(const OperationResult&) = default;
    OperationResult& operator=(const OperationResult&) = default;
    virtual ~OperationResult() = default;

    static OperationResult SucceededWith(const char* message);
    static OperationResult SucceededWith(const SharedPtr<std::string>& message);
    static OperationResult FailedWith(const char* message);
    static OperationResult FailedWith(const SharedPtr<std::string>& message);

    bool HasSucceeded() const { return fSuccess; }
    bool HasFailed() const { return !fSuccess; }
    // The message, or the one shared empty string when there is none.
    SharedPtr<std::string> GetMessageString() const;
    // Valid while this result lives; "" when there is no message.
    const char* GetMessage() const;

protected:
    constexpr explicit OperationResult(bool success) : fSuccess(success), fMessage() {}

private:
    bool fSuccess;
    SharedPtr<std::string> fMessage;
};

} // namespace Qel
