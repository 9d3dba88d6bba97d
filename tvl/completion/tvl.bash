# bash completion for tvl: its options, font names after -f / --font and
# control-file names after -C / --control, taken at completion time from
# the font directory (the -d / --font-dir on the line, else the one the
# tool itself names with -I 2). Needs nothing but bash; the
# bash-completion package, when present, loads it by the name tvl.

_tvl_options='-c -k -l -n -o -p -r -s -t -v -x -D -E -L -N -R -S -W -X
  -d -f -m -w -C -I -h
  --font= --font-dir= --control= --no-control --font-layout --full-width
  --kerning --smush --overlap --layout= --left --center --right
  --font-justify --left-to-right --right-to-left --font-direction --width=
  --terminal-width --paragraph --no-paragraph --seven-letters
  --no-seven-letters --color --color= --colors= --gradient= --background=
  --format= --html --html-fragment --svg --charset= --trim --list-fonts
  --show-fonts --about --info= --help --version'

# The values of the output options, as tvl --help names them.
_tvl_color_values='auto always never'
_tvl_colors_values='rainbow fire ice mono sunset ocean forest neon'
_tvl_gradient_values='horizontal vertical'
_tvl_background_values='dark light'
_tvl_format_values='text html html-fragment svg'
_tvl_charset_values='auto unicode ascii'

# Whether an option word takes the next word as its value.
_tvl_takes_value()
{
    case $1 in
        -d | -f | -m | -w | -C | -I) return 0 ;;
        --font | --font-dir | --control | --layout | --width | --info) return 0 ;;
        # --color takes its value only as --color=WHEN.
        --colors | --gradient | --background | --format | --charset) return 0 ;;
    esac
    return 1
}

# The words before the one being completed, with "--opt" "=" "value" (as
# bash splits them at COMP_WORDBREAKS) joined back into "--opt=value".
_tvl_words()
{
    _tvl_w=()
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == = && ${#_tvl_w[@]} -gt 0 ]]; then
            _tvl_w[${#_tvl_w[@]} - 1]+="="
            if ((i + 1 < COMP_CWORD)); then
                ((i++))
                _tvl_w[${#_tvl_w[@]} - 1]+=${COMP_WORDS[i]}
            fi
            continue
        fi
        _tvl_w+=("$word")
    done
}

# The font directory in force on the line.
_tvl_fontdir()
{
    local i word dir=
    for ((i = 0; i < ${#_tvl_w[@]}; i++)); do
        word=${_tvl_w[i]}
        case $word in
            -d | --font-dir) dir=${_tvl_w[i + 1]} ;;
            --font-dir=*) dir=${word#*=} ;;
            -d?*) dir=${word#-d} ;;
        esac
    done
    if [[ -z $dir ]]; then
        local tvl=${COMP_WORDS[0]}
        command -v "$tvl" >/dev/null 2>&1 || tvl=tvl
        dir=$("$tvl" -I 2 2>/dev/null)
    fi
    printf '%s' "$dir"
}

# COMPREPLY: prefix + the names of the files NAME.suffix in the font
# directory that start with cur.
_tvl_names()
{
    local suffix=$1 prefix=$2 cur=$3 dir file name
    dir=$(_tvl_fontdir)
    [[ -n $dir ]] || return
    for file in "$dir"/*"$suffix"; do
        [[ -f $file ]] || continue
        name=${file##*/}
        name=${name%"$suffix"}
        [[ $name == "$cur"* ]] && COMPREPLY+=("$prefix$name")
    done
}

# The value of option opt, being typed as cur.
_tvl_value()
{
    local opt=$1 prefix=$2 cur=$3
    case $opt in
        -f | --font)
            if [[ $cur == */* ]]; then
                COMPREPLY=($(compgen -f -- "$cur"))
            else
                _tvl_names .tvg "$prefix" "$cur"
            fi
            ;;
        -C | --control) _tvl_names .tvc "$prefix" "$cur" ;;
        -d | --font-dir) COMPREPLY=($(compgen -d -P "$prefix" -- "$cur")) ;;
        --color) COMPREPLY=($(compgen -W "$_tvl_color_values" -P "$prefix" -- "$cur")) ;;
        --colors) COMPREPLY=($(compgen -W "$_tvl_colors_values" -P "$prefix" -- "$cur")) ;;
        --gradient) COMPREPLY=($(compgen -W "$_tvl_gradient_values" -P "$prefix" -- "$cur")) ;;
        --background) COMPREPLY=($(compgen -W "$_tvl_background_values" -P "$prefix" -- "$cur")) ;;
        --format) COMPREPLY=($(compgen -W "$_tvl_format_values" -P "$prefix" -- "$cur")) ;;
        --charset) COMPREPLY=($(compgen -W "$_tvl_charset_values" -P "$prefix" -- "$cur")) ;;
    esac
}

_tvl()
{
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} i word
    # Right after "--font=" that bash split off as a word of its own, the
    # value being typed is still empty.
    [[ $cur == = ]] && cur=
    _tvl_words
    # Options end at the first word that is not one (or at --): from there
    # on everything is message text, which is not completed.
    for ((i = 0; i < ${#_tvl_w[@]}; i++)); do
        word=${_tvl_w[i]}
        if _tvl_takes_value "$word"; then
            if ((i + 1 == ${#_tvl_w[@]})); then
                _tvl_value "$word" "" "$cur"
                return
            fi
            ((i++))
            continue
        fi
        case $word in
            --) return ;;
            -?*) ;;
            *) return ;;
        esac
    done
    # "--font=" split off by bash before the value, or kept in one word.
    local last=
    ((${#_tvl_w[@]} > 0)) && last=${_tvl_w[${#_tvl_w[@]} - 1]}
    if [[ $last == --*= ]]; then
        _tvl_value "${last%=}" "" "$cur"
        return
    fi
    case $cur in
        --*=*) _tvl_value "${cur%%=*}" "${cur%%=*}=" "${cur#*=}" ;;
        -*)
            COMPREPLY=($(compgen -W "$_tvl_options" -- "$cur"))
            # An option that takes a value is completed with its "=" and
            # without the space after it.
            if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
                compopt -o nospace 2>/dev/null
            fi
            ;;
    esac
}

complete -F _tvl tvl
