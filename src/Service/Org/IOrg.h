// The organisation service: the enterprises the logged-in user is bound to as an employee, and which one is current.
//
// Threads: UI thread only; completions run on the UI thread.
#pragma once

#include <vector>

#include "Module/CancelToken.h"

class Employee;

class IOrg {
public:
    virtual ~IOrg() = default;

    // The bound employees; each holds one reference of the list.
    virtual const std::vector<Employee*>& GetEmployeeList() = 0;
    // The current employee (one of the list, no reference of its own), or null.
    virtual Employee* GetCurEmployee() = 0;
    // Asks the login server for the user's bindings and replaces the list and the current employee. `done` gets
    // (0, "") or the request's code with an empty text (then nothing changes).
    virtual CancelTokenPtr QueryUserInfoBound(ResultCallback done) = 0;
    // Takes a reference and appends (duplicates are not checked).
    virtual void AddEmployee(Employee* employee) = 0;
    // Makes `employee` current; takes no reference.
    virtual void SetCurEmployee(Employee* employee) = 0;
    // Asks the login server whether the employee's enterprise is active; when it is, the employee becomes current
    // and `done` gets (0, ""); any other outcome gives (1, "") and changes nothing.
    virtual void EnterpriseIsActive(Employee* employee, ResultCallback done) = 0;
};
