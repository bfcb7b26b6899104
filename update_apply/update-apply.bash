# bash completion for update-apply
_update_apply() {
  local cur prev words cword
  _init_completion -s || return

  case $prev in
    --store | --plugin)
      _filedir
      return
      ;;
    --wait)
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W 'table csv json script' -- "$cur"))
      return
      ;;
  esac
  [[ $cur == --*= ]] && return

  local word dump=
  for word in "${words[@]:1:cword-1}"; do
    [[ $word == dump ]] && dump=1
  done

  if [[ $cur == -* ]]; then
    if [[ -n $dump ]]; then
      COMPREPLY=($(compgen -W '--store --plugin --wait --format --help' -- "$cur"))
    else
      COMPREPLY=($(compgen -W '--store --plugin --wait --dry-run --explain
        --strict --quiet --help --version' -- "$cur"))
    fi
    return
  fi
  [[ -n $dump ]] && return
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W 'dump' -- "$cur"))
  fi
  _filedir
} &&
  complete -F _update_apply update-apply
