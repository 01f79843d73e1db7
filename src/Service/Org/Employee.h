// The user's identity inside one enterprise: the employee's id and name and a reference to the enterprise.
//
// Threads: a record made and read on the UI thread; its count may be released anywhere.
#pragma once

#include <string>

#include "Service/Org/Company.h"
#include "base/RefObj.h"

class Employee : public base::RefObj {
public:
    Employee() = default;
    Employee(const Employee&) = delete;
    Employee& operator=(const Employee&) = delete;
    ~Employee() override;

    // The enterprise, or null when the employee has none.
    Company* GetCompany() const { return company_; }
    // Takes a reference to `company` (may be null) and releases the one held before.
    void SetCompany(Company* company);

    std::string empId;
    std::string empName;

private:
    Company* company_ = nullptr;
};
