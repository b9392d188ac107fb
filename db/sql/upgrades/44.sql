-- Users whose password an earlier upgrade could not carry over wait in
-- claves_pendientes until the user administrator gives them a new one; the
-- login asks the gate account whether a refused user is one of them.
CREATE TABLE IF NOT EXISTS claves_pendientes (
  codemp varchar(25) NOT NULL,
  desde datetime NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (codemp)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

DROP FUNCTION IF EXISTS f_clave_pendiente;
CREATE FUNCTION f_clave_pendiente(p_codigo varchar(25)) RETURNS int NOT DETERMINISTIC
  return exists (select 1 from claves_pendientes where codemp = p_codigo);

CALL ejecutar_sql(concat('GRANT EXECUTE ON FUNCTION `', database(), '`.f_clave_pendiente TO ', quote(concat(database(), ':acceso')), '@''%'''));

-- The account of a user row, with the password given as the server's hash
-- of it (the password itself never travels); an existing account gets the
-- new password, and a user waiting for one has it now.
DROP PROCEDURE IF EXISTS cuenta_crear;
CREATE PROCEDURE cuenta_crear(IN p_codigo varchar(25), IN p_hash varchar(100))
begin
  if not exists (select 1 from emp where codemp = p_codigo) then
    signal sqlstate '45000' set message_text = 'No existe el usuario.';
  end if;
  if exists (select 1 from emp where codemp = p_codigo and Programador = 1) and not f_sesion_programador() then
    signal sqlstate '45000' set message_text = 'Solo un programador puede modificar la cuenta de otro programador.';
  end if;
  call cuenta_sincronizar(p_codigo);
  call ejecutar_sql(concat('ALTER USER ', f_cuenta(p_codigo), ' IDENTIFIED BY PASSWORD ', quote(p_hash)));
  delete from claves_pendientes where codemp = p_codigo;
end;
