#!/usr/bin/env python3
"""Reference amortisation schedules in Python's decimal module.

Reads one loan per line: outstanding rate net_tenure emi start (yyyy-mm-dd),
the numbers as shortest float texts. Writes, per loan, a line "loan N" and
then one line per row: number date principal interest total balance, the
amounts as repr() of the floats. The steps follow the schedule rules:
28 significant digits, ties to even; cells rounded half-up to cents.
"""
import calendar
import datetime
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 28

CENT = Decimal("0.01")


def calculate_emi(principal, rate, months):
    if principal <= 0 or months <= 0:
        return 0.0
    r = rate / 100 / 12
    if r == 0:
        return principal / months
    growth = (1 + r) ** months
    return round(principal * r * growth / (growth - 1), 2)


def add_months(start, months):
    total = start.year * 12 + start.month - 1 + months
    year, month = divmod(total, 12)
    month += 1
    day = min(start.day, calendar.monthrange(year, month)[1])
    return datetime.date(year, month, day)


def cell(value):
    return float(value.quantize(CENT, rounding=ROUND_HALF_UP))


def schedule(outstanding, rate, tenure, emi_amount, start):
    rows = []
    if outstanding <= 0 or tenure <= 0:
        return rows
    emi = emi_amount if emi_amount > 0 else calculate_emi(outstanding, rate, tenure)
    if emi <= 0:
        return rows
    balance = Decimal(str(outstanding))
    e = Decimal(str(emi))
    m = Decimal(str(rate)) / Decimal("100") / Decimal("12") if rate > 0 else Decimal("0")
    for k in range(1, tenure + 1):
        date = add_months(start, k - 1)
        interest = balance * m
        if k == tenure:
            principal = balance
            total = principal + interest
            balance = Decimal("0")
        else:
            principal = e - interest
            if principal < 0:
                principal = Decimal("0")
                interest = e
            if principal > balance:
                principal = balance
                total = principal + interest
                balance = Decimal("0")
            else:
                total = e
                balance = balance - principal
        rows.append([k, date, cell(principal), cell(interest), cell(total), cell(balance)])
        if balance <= 0:
            break
    rows[-1][5] = 0.0
    drift = Decimal(str(outstanding)) - sum(Decimal(str(r[2])) for r in rows)
    if drift != 0:
        adjustment = float(drift.quantize(CENT, rounding=ROUND_HALF_UP))
        rows[-1][2] = round(rows[-1][2] + adjustment, 2)
        rows[-1][4] = round(rows[-1][4] + adjustment, 2)
    return rows


def main():
    out = []
    for n, line in enumerate(open(sys.argv[1], encoding="ascii")):
        fields = line.split()
        if len(fields) != 5:
            continue
        outstanding, rate, tenure, emi = float(fields[0]), float(fields[1]), int(fields[2]), float(fields[3])
        start = datetime.date.fromisoformat(fields[4])
        out.append("loan %d" % n)
        for k, date, p, i, t, b in schedule(outstanding, rate, tenure, emi, start):
            out.append("%d %s %r %r %r %r" % (k, date.isoformat(), p, i, t, b))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
