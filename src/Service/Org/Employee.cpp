// The employee record and the reference it holds to its enterprise.
#include "Service/Org/Employee.h"

Employee::~Employee() { SafeRelease(company_); }

void Employee::SetCompany(Company* company) {
    if (company != nullptr) company->AddRef();
    SafeRelease(company_);
    company_ = company;
}
