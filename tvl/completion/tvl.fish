# fish completion for tvl: its options, font names after -f / --font and
# control-file names after -C / --control, taken at completion time from
# the font directory (the -d / --font-dir on the line, else the one the
# tool itself names with -I 2). fish loads it by the name tvl from its
# vendor_completions.d.

# The font directory in force on the line.
function __tvl_fontdir
    set -l words (commandline -opc)
    set -l dir
    set -l i 2
    while test $i -le (count $words)
        set -l word $words[$i]
        switch $word
            case -d --font-dir
                set i (math $i + 1)
                test $i -le (count $words); and set dir $words[$i]
            case '--font-dir=*'
                set dir (string replace -- --font-dir= '' $word)
            case '-d?*'
                set dir (string sub -s 3 -- $word)
        end
        set i (math $i + 1)
    end
    if test -z "$dir"
        set -l tvl $words[1]
        command -q $tvl; or set tvl tvl
        set dir (command $tvl -I 2 2>/dev/null)
    end
    printf '%s\n' $dir
end

# The names of the files NAME$argv[1] in the font directory.
function __tvl_names
    set -l dir (__tvl_fontdir)
    test -n "$dir"; or return
    for file in $dir/*$argv[1]
        test -f $file; and string replace -r -- '\.[^.]*$' '' (path basename -- $file)
    end
end

# A font: a name from the font directory, or a path once the word has a
# slash.
function __tvl_fonts
    set -l word (string replace -r -- '^--font=' '' (commandline -ct))
    if string match -q -- '*/*' $word
        __fish_complete_path $word
    else
        __tvl_names .tvg
    end
end

# Whether the options are still open: no word of the message, and no --,
# comes before the one being completed.
function __tvl_in_options
    set -l words (commandline -opc)
    set -l takes -d -f -m -w -C -I --font --font-dir --control --layout --width --info \
        --colors --gradient --background --format --charset
    set -l i 2
    while test $i -le (count $words)
        set -l word $words[$i]
        if contains -- $word $takes
            set i (math $i + 2)
            continue
        end
        switch $word
            case --
                return 1
            case '-?*'
            case '*'
                return 1
        end
        set i (math $i + 1)
    end
    return 0
end

complete -c tvl -f
set -l opt -n __tvl_in_options

# Font and files.
complete -c tvl $opt -s f -l font -x -a '(__tvl_fonts)' -d 'Use this font'
complete -c tvl $opt -s d -l font-dir -x -a '(__fish_complete_directories)' -d 'Look for fonts and control files here first'
complete -c tvl $opt -s C -l control -x -a '(__tvl_names .tvc)' -d 'Map characters through this control file'
complete -c tvl $opt -s N -l no-control -d 'Forget the control files given so far'
# Layout.
complete -c tvl $opt -s s -l font-layout -d "The font's own layout"
complete -c tvl $opt -s W -l full-width -d 'Glyphs side by side'
complete -c tvl $opt -s k -l kerning -d 'Glyphs pushed together until they touch'
complete -c tvl $opt -s S -l smush -d "Smushing with the font's merge rules"
complete -c tvl $opt -s o -l overlap -d 'Universal smushing'
complete -c tvl $opt -s m -l layout -x -d 'The layout as a number'
# Justification and direction.
complete -c tvl $opt -s l -l left -d 'Justify left'
complete -c tvl $opt -s c -l center -d 'Centre'
complete -c tvl $opt -s r -l right -d 'Justify right'
complete -c tvl $opt -s x -l font-justify -d 'Justify by the direction'
complete -c tvl $opt -s L -l left-to-right -d 'Lay out left to right'
complete -c tvl $opt -s R -l right-to-left -d 'Lay out right to left'
complete -c tvl $opt -s X -l font-direction -d "The font's own direction"
# Width.
complete -c tvl $opt -s w -l width -x -d 'Banners at most this many columns wide'
complete -c tvl $opt -s t -l terminal-width -d 'The width of the terminal'
# Input.
complete -c tvl $opt -s p -l paragraph -d 'Join the lines of a paragraph'
complete -c tvl $opt -s n -l no-paragraph -d 'Every newline ends a line'
complete -c tvl $opt -s D -l seven-letters -d 'Print [\]{|}~ as the seven letters after ASCII'
complete -c tvl $opt -s E -l no-seven-letters -d 'Characters print as themselves'
# Colour and output format.
complete -c tvl $opt -l color -f -a 'auto always never' -d 'Colour escape codes'
complete -c tvl $opt -l colors -x -a 'rainbow fire ice mono sunset ocean forest neon' -d 'The colours'
complete -c tvl $opt -l gradient -x -a 'horizontal vertical' -d 'Spread the colours'
complete -c tvl $opt -l background -x -a 'dark light' -d 'Page of HTML and SVG'
complete -c tvl $opt -l format -x -a 'text html html-fragment svg' -d 'The output format'
complete -c tvl $opt -l html -d 'A standalone HTML5 page'
complete -c tvl $opt -l html-fragment -d 'Only the <pre> element of the page'
complete -c tvl $opt -l svg -d 'An SVG 1.1 image'
complete -c tvl $opt -l charset -x -a 'auto unicode ascii' -d "Ink in the font's palette (unicode) or as drawn (ascii)"
complete -c tvl $opt -l trim -d 'Drop blank rows and the blanks ending each row'
# Information.
complete -c tvl $opt -l list-fonts -d 'List the fonts'
complete -c tvl $opt -l show-fonts -d 'Render the words in every font'
complete -c tvl $opt -s v -l about -d 'Version, contact, licence and the usage text'
complete -c tvl $opt -s I -l info -x -a '1\tversion 2\t"font directory" 3\tfont 4\twidth 5\t"font format" 0\tabout' -d 'Print one piece of information'
complete -c tvl $opt -s h -l help -d 'Print the help'
complete -c tvl $opt -l version -d 'Print the version and licence'
