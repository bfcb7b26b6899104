# bash completion for update-apply
_update_apply() {
  local cur prev words cword split
  _init_completion -s || return

  local dump= word
  for word in "${words[@]:1:cword-1}"; do
    [[ $word == dump ]] && dump=1
  done
  local takes_value='--store --plugin --wait --max-warnings'
  local flags='--dry-run --explain --strict --quiet --help --version'
  if [[ -n $dump ]]; then
    takes_value='--store --plugin --wait --format --csv-bytes'
    flags='--help'
  fi

  # The option a shortened name stands for, as update-apply takes it: the
  # one it begins, when it begins one alone.
  local option=$prev fits=()
  if [[ $prev == --?* ]]; then
    for word in $takes_value $flags; do
      [[ $word == "$prev" ]] && fits=("$word") && break
      [[ $word == "$prev"* ]] && fits+=("$word")
    done
    ((${#fits[@]} == 1)) && option=${fits[0]}
  fi
  case $option in
    --store | --plugin)
      _filedir
      return
      ;;
    --wait | --max-warnings)
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W 'table csv json script' -- "$cur"))
      return
      ;;
    --csv-bytes)
      COMPREPLY=($(compgen -W 'escape raw' -- "$cur"))
      return
      ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    local short='-h'
    [[ -z $dump ]] && short='-n -q -h'
    COMPREPLY=($(compgen -W "$takes_value $flags $short" -- "$cur"))
    return
  fi
  [[ -n $dump ]] && return
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W 'dump' -- "$cur"))
  fi
  _filedir
} &&
  complete -F _update_apply update-apply
