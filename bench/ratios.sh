# For the benchmark scripts (sourced): "min/median/max" of the numbers given
# as arguments, two decimals each.
ratios() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.2f/%.2f/%.2f", v[1], m, v[NR]
    }'
}
