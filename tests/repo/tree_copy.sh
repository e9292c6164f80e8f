# Sourced by the tree's own tests: copy_tree SRC DEST copies what a fresh
# clone of SRC holds, as its working tree stands: in a git checkout, the files
# git tracks and the new ones it does not ignore (uncommitted changes
# included); elsewhere every file but build/, .deps, .git and node_modules.
copy_tree() {
  local src=$1 dest=$2
  mkdir -p "$dest"
  if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ]; then
    git -C "$src" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do
        { [ -e "$src/$f" ] || [ -L "$src/$f" ]; } && printf '%s\0' "$f"
      done
  else
    (cd "$src" && find . \( -path ./build -o -path ./.deps -o -path ./.git -o -name node_modules \) -prune \
      -o \( -type f -o -type l \) -print0)
  fi | tar -C "$src" --null --no-recursion -T - -cf - | tar -C "$dest" -xf -
}
