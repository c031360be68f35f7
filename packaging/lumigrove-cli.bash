# Bash completion for lumigrove-cli: its commands, each command's options,
# documents (*.lgf) where a document goes, folders for --site and
# change-path, files for pictures and page fields.

_lumigrove_cli_files()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_lumigrove_cli_documents()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$1"; compgen -f -X '!*.lgf' -- "$1")
}

_lumigrove_cli_folders()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$1")
}

_lumigrove_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local fields="--html-file --big-html-file --style-sheet --title --introduction --left-icon --right-icon --home-icon"
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "new set add remove move caption sort change-path show
                                             publish check thumbnails --help --version" -- "$cur")
        return
    fi

    local command=${COMP_WORDS[1]} options=--help
    case $command in
        new) options+=" --force --site $fields" ;;
        set) options+=" --site $fields" ;;
        sort) options+=" --descending" ;;
        publish) options+=" --thumbnails --max-pixels" ;;
        thumbnails) options+=" --size --quality --refresh --force --max-pixels" ;;
        add | remove | move | caption | change-path | show | check) ;;
        *) return ;;
    esac

    # Options that take a value; what follows them is that value.
    local valued=" --site $fields --size --quality --max-pixels "
    if [[ $valued == *" $prev "* && $options == *"$prev"* ]]; then
        case $prev in
            --site) _lumigrove_cli_folders "$cur" ;;
            --title | --introduction | --size | --quality | --max-pixels) ;;
            *) _lumigrove_cli_files "$cur" ;;
        esac
        return
    fi

    # Which argument this is: options and their values do not count, and
    # after "--" every word is an argument.
    local i word arguments=0 ended=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((ended)); then
            ((arguments++))
        elif [[ $word == -- ]]; then
            ended=1
        elif [[ $word == -* ]]; then
            [[ $valued == *" $word "* ]] && ((i++))
        else
            ((arguments++))
        fi
    done

    if ((!ended)) && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    if ((arguments == 0)); then
        _lumigrove_cli_documents "$cur"
        return
    fi
    case $command in
        add) _lumigrove_cli_files "$cur" ;;
        change-path) _lumigrove_cli_folders "$cur" ;;
        move) ((arguments == 2)) && mapfile -t COMPREPLY < <(compgen -W "up down" -- "$cur") ;;
    esac
}

complete -F _lumigrove_cli lumigrove-cli
