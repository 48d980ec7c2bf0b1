#pragma once

#include <stdexcept>

namespace ovo {

// A step of the order wizard that failed; Kind says which list (1 payment countries,
// 2 delivery countries, 3 delivery methods, 4 payment methods, 5 an answer without entries).
class EGeneralWizardFailure : public std::runtime_error {
public:
    explicit EGeneralWizardFailure(int kind);

    int Kind;
};

// The lab could not be asked for a list.
class EInternetConnectionException : public EGeneralWizardFailure {
public:
    using EGeneralWizardFailure::EGeneralWizardFailure;
};

// The lab's answer could not be read or listed nothing.
class EXMLParseException : public EGeneralWizardFailure {
public:
    using EGeneralWizardFailure::EGeneralWizardFailure;
};

// The order holds no copies: the wizard does not start.
class ENoImageException : public std::runtime_error {
public:
    ENoImageException();
};

} // namespace ovo
