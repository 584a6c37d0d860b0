#pragma once

#include "modules/investments/common/models/portfolio_records.h"
#include "modules/investments/loans/models/loan_calculations.h"

#include <QDate>

namespace kestrova::investments {

// A loan of 48 instalments from July 2023 with 37 still to pay and 3,60,000
// outstanding at 10 %: 11 instalments lie behind its outstanding amount.
inline LoanDetails partly_paid_loan(LoanDetails loan = new_record<LoanDetails>())
{
    loan.outstanding_amount = 360000;
    loan.interest_rate = 10;
    loan.net_tenure = 48;
    loan.remaining_period_months = 37;
    loan.emi_amount = calculate_emi(360000, 10, 37);
    loan.emi_start_date = Stamp::from(QDate(2023, 7, 10));
    return loan;
}

} // namespace kestrova::investments
