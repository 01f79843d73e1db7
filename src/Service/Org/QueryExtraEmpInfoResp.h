// The reply of the binding query: the bound employees, each holding one reference, and which of them is current.
//
// Threads: made and read on the UI thread.
#pragma once

#include <vector>

#include "Service/Org/Employee.h"
#include "Service/UserSession/QueryResp.h"

class QueryExtraEmpInfoResp : public QueryResp {
public:
    QueryExtraEmpInfoResp() = default;
    QueryExtraEmpInfoResp(const QueryExtraEmpInfoResp&) = delete;
    QueryExtraEmpInfoResp& operator=(const QueryExtraEmpInfoResp&) = delete;
    ~QueryExtraEmpInfoResp() override {
        for (Employee* employee : employees) SafeRelease(employee);
    }

    std::vector<Employee*> employees;
    Employee* current = nullptr;  // one of `employees` (no reference of its own), or null
};
