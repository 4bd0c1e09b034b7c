# SPDX-License-Identifier: BSD-2-Clause
# bash completion for enkripsi(1). tests/tool/manual_test.cpp checks each command's list of
# options against its --help.
_enkripsi() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command="" opts i
  # The command is the first word that is neither an option nor an option's value.
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -o | -k | -j | --input-file | --output-file | --key-file | --key-fd | --ini | \
        --old-key-file | --old-key-fd | --verify | --jobs | --text | --caption | --icon | \
        --style | --buttons) ((i++)) ;;
      --) break ;;
      -*) ;;
      *)
        command=${COMP_WORDS[i]}
        break
        ;;
    esac
  done
  case $prev in
    -o | -k | --input-file | --output-file | --key-file | --ini | --old-key-file)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --icon)
      COMPREPLY=($(compgen -W "0 1 3 4" -- "$cur"))
      return
      ;;
    --style)
      COMPREPLY=($(compgen -W "0 1 2 3 4" -- "$cur"))
      return
      ;;
    --buttons)
      COMPREPLY=($(compgen -W "0 1 2 3" -- "$cur"))
      return
      ;;
    -j | --jobs | --key-fd | --old-key-fd | --verify | --text | --caption) return ;;
  esac
  case $command in
    "") opts="-h --help -V --version" ;;
    encrypt) opts="--input-file -o --output-file -k --key-file --key-fd --ini -j --jobs --progress --no-progress -h --help" ;;
    decrypt) opts="--input-file --raw -o --output-file -k --key-file --key-fd --ini -j --jobs --progress --no-progress -h --help" ;;
    rekey) opts="--old-key-file --old-key-fd --verify --no-verify --input-file -o --output-file -k --key-file --key-fd --ini -j --jobs --progress --no-progress -h --help" ;;
    selftest) opts="-h --help" ;;
    dialog) opts="--text --caption --icon --style --buttons --raw -h --help" ;;
    *) return ;;
  esac
  if [[ -z $command && $cur != -* ]]; then
    COMPREPLY=($(compgen -W "encrypt decrypt rekey selftest dialog" -- "$cur"))
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
  elif [[ $command == encrypt || $command == decrypt || $command == rekey ]]; then
    COMPREPLY=()
  fi
}
complete -o default -F _enkripsi enkripsi
