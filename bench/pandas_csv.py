"""Times pandas read_csv and to_csv on one file; prints best seconds as JSON."""
import json
import os
import sys
import tempfile
import time

import pandas as pd


def best_of(repetitions, action):
    best = float("inf")
    for _ in range(repetitions):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    path = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    frame = pd.read_csv(path)
    out_path = os.path.join(tempfile.mkdtemp(), "out.csv")
    result = {
        "pandas_version": pd.__version__,
        "read_seconds": best_of(repetitions, lambda: pd.read_csv(path)),
        "write_seconds": best_of(repetitions, lambda: frame.to_csv(out_path, index=False)),
    }
    os.remove(out_path)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
