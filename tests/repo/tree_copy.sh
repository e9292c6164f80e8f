# Sourced by the tree's own tests: copy_tree SRC DEST copies what a fresh
# clone of SRC holds, as its working tree stands (the files git tracks and the
# new ones it does not ignore, uncommitted changes included; nothing of
# build/, .deps or node_modules).
copy_tree() {
  local src=$1 dest=$2
  mkdir -p "$dest"
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      { [ -e "$src/$f" ] || [ -L "$src/$f" ]; } && printf '%s\0' "$f"
    done |
    tar -C "$src" --null --no-recursion -T - -cf - | tar -C "$dest" -xf -
}
